/*
 * Defines the process-wide MainData members with their start values, plus the few helpers that
 * compute from them. Level names, password policy and file lists start as fixed literals, while
 * privilegedUserName and Updates::last_upd are filled only when MainData::initialise runs, which
 * vexadata::initialise calls before ParseCom::initialise. RedBook's six booleans move as one array
 * through flags() and setFlags(), both in the order grub, quota, ulimits, syscontrol,
 * python_ctype, console_access. init_shared_folders builds the protected tree's paths from a root
 * and the level names with joinPath.
 */
#include "vexadata/maindata.h"

#include "vexadata/parsecom.h"
#include "vexarelease/osrelease.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// Empty until MainData::initialise looks it up.
QString MainData::privilegedUserName;
QString MainData::secretDocsPath = QStringLiteral("/home/документы/");
int MainData::settedMaxMacLvl = 3;

QString MainData::Parsec::maxMacLvl = QStringLiteral("3");
QString MainData::Parsec::minMacLvl = QStringLiteral("0");
QString MainData::Parsec::macLvlZeroName = QStringLiteral("несекретно");
QString MainData::Parsec::macLvlOneName = QStringLiteral("ДСП");
QString MainData::Parsec::macLvlTwoName = QStringLiteral("секретно");
QString MainData::Parsec::macLvlThreeName = QStringLiteral("совсекретно");

QMap<QString, MainData::DataBase::UserTable> MainData::DataBase::base;
MainData::DataBase::UserLevels MainData::DataBase::currentUsers;
MainData::DataBase::UserTable MainData::DataBase::userBase;

QStringList MainData::DataCollections::bkup_files_collection = {
    QStringLiteral("/etc/parsec/swap_wiper.conf"),
    QStringLiteral("/etc/fstab"),
};
QStringList MainData::DataCollections::filesToProhibit = {
    QStringLiteral("/lib32/libpcprofile.so"),
    QStringLiteral("/lib/x86_64-linux-gnu/libpcprofile.so"),
    QStringLiteral("/bin/ln"),
    QStringLiteral("/usr/lib/klibc/bin/ln"),
    QStringLiteral("/usr/lib/mc/fish/ln"),
};
QStringList MainData::DataCollections::sharedFolders;

QMap<QString, QString> MainData::Passwords::complexity = {
    {QStringLiteral("minLength"), QStringLiteral("8")},
    {QStringLiteral("minLowCase"), QStringLiteral("1")},
    {QStringLiteral("minUpperCase"), QStringLiteral("1")},
    {QStringLiteral("minDigits"), QStringLiteral("1")},
};
QMap<QString, QString> MainData::Passwords::lasting = {
    {QStringLiteral("maxDays"), QStringLiteral("180")},
    {QStringLiteral("minDays"), QStringLiteral("2")},
    {QStringLiteral("expiredDays"), QStringLiteral("6")},
};
QMap<QString, QString> MainData::Passwords::history = {
    {QStringLiteral("remember"), QStringLiteral("4")},
};
QMap<QString, QString> MainData::Passwords::locking = {
    {QStringLiteral("deny"), QStringLiteral("6")},
    {QStringLiteral("unlock_time"), QStringLiteral("1800")},
};

QStringList MainData::Printers::names;

bool MainData::RedBook::grub = false;
bool MainData::RedBook::quota = false;
bool MainData::RedBook::ulimits = false;
bool MainData::RedBook::syscontrol = false;
bool MainData::RedBook::python_ctype = false;
bool MainData::RedBook::console_access = false;

bool MainData::Updates::hashsum = false;
bool MainData::Updates::apt_cdrom = false;
bool MainData::Updates::upgrade = false;
QString MainData::Updates::updateISO;
QString MainData::Updates::last_upd;

namespace {

// Joins like a path: one "/" between, none after an empty or "/"-ended root; "/name" stands alone.
QString joinPath(const QString& root, const QString& name)
{
    // An absolute name ignores the root: joinPath("/a", "/b") gives "/b".
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // joinPath("/home/документы/", "ДСП") gives "/home/документы/ДСП" without a doubled slash;
    // joinPath("", "x") gives "x".
    if (root.isEmpty() || root.endsWith(QLatin1Char('/')))
        return root + name;
    // joinPath("/r", "x") gives "/r/x".
    return root + QLatin1Char('/') + name;
}

// Login name of `uid`, empty when there is no such account.
QString loginNameOf(uid_t uid)
{
    // sysconf returns -1 when it reports no limit; the buffer then starts at 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r returns ERANGE when the buffer is too small; the loop doubles it and retries
    // (16384, 32768, ...). Any other result ends the loop.
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // found stays null when there is no entry or the lookup failed otherwise, which gives an empty
    // name.
    return found ? QString::fromUtf8(found->pw_name) : QString();
}

} // namespace

QStringList MainData::DataCollections::init_shared_folders(const QString& root,
                                                           const std::array<QString, 4>& levelNames)
{
    // The root comes first, then one folder per level name, five paths in all.
    QStringList folders {root};
    for (const QString& name : levelNames)
        folders << joinPath(root, name);
    return folders;
}

std::array<QString, 4> MainData::Parsec::levelNames()
{
    return {macLvlZeroName, macLvlOneName, macLvlTwoName, macLvlThreeName};
}

std::array<bool, 6> MainData::RedBook::flags()
{
    // This order must match setFlags, so setFlags(flags()) changes nothing.
    return {grub, quota, ulimits, syscontrol, python_ctype, console_access};
}

int MainData::RedBook::countSet()
{
    const auto all = flags();
    // With only grub and quota set this gives 2.
    return static_cast<int>(std::count(all.begin(), all.end(), true));
}

void MainData::RedBook::setFlags(const std::array<bool, 6>& flags)
{
    grub = flags[0];
    quota = flags[1];
    ulimits = flags[2];
    syscontrol = flags[3];
    python_ctype = flags[4];
    console_access = flags[5];
}

void MainData::initialise()
{
    privilegedUserName = loginNameOf(1000);
    // An exact double compare: only a release of exactly 1.5 gets "20190329SE15"; every other
    // value gets "20200722SE16".
    Updates::last_upd = OSRelease::release == 1.5 ? QStringLiteral("20190329SE15")
                                                  : QStringLiteral("20200722SE16");
}

void vexadata::initialise()
{
    // MainData is set first, then ParseCom picks the release-specific words.
    MainData::initialise();
    ParseCom::initialise();
}
