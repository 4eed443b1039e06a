// The OS protection actions as the action library registers them, and the reading of
// GRUB_TIMEOUT against dash.
#include "../func/funcsupport.h"
#include "support/sandbox.h"

#include "vexafunc/library.h"
#include "vexafunc/steps/protection/security.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

// A line of a generated /etc/default/grub; "%v" stands for a value, "%0" for a NUL byte.
// `followed`: the reading follows it, so it must agree with dash both ways; the others it may only
// read as not 0. `assigns`: sh sets GRUB_TIMEOUT there for good.
struct GrubLine {
    const char *text;
    bool followed;
    bool assigns;
};

const GrubLine kGrubLines[] = {
    {"GRUB_TIMEOUT=%v", true, true},
    {"  export GRUB_TIMEOUT=%v", true, true},
    {"GRUB_TIMEOUT=%v; GRUB_DEFAULT=2", true, true},
    {"GRUB_TIMEOUT=%v GRUB_DEFAULT=3", true, true},
    {"GRUB_DEFAULT=0 GRUB_TIMEOUT=%v", true, true},
    {"GRUB_TIMEOUT_STYLE=countdown; GRUB_TIMEOUT=%v", true, true},
    {"export GRUB_TIMEOUT=%v GRUB_DEFAULT=2", true, true},
    {"X=1 export GRUB_DEFAULT GRUB_TIMEOUT=%v # menu", true, true},
    {"\tGRUB_TIMEOUT=%v\t# wait", true, true},
    {"GRUB_TIMEOUT=\\\n%v", true, true},
    {"GRUB_DEFAULT=1 \\\nGRUB_TIMEOUT=%v", true, true},
    {"\\\n  GRUB_TIMEOUT=%v", true, true},
    {"GRUB_TIME\\\nOUT=%v", true, true},
    {"exp\\\nort GRUB_TIME\\\n\\\nOUT=%v", true, true},
    {"GRUB_TIME%0OUT=%v", true, true},
    {"# a comment \\\nGRUB_TIMEOUT=%v", true, true},
    {"# a NUL byte: %0", true, false},
    {"GRUB_X='a\\\nGRUB_TIMEOUT=%v'", true, false},
    {"i\\\nf false; then GRUB_TIMEOUT=%v; fi", false, false},
    {"false &\\\n& GRUB_TIMEOUT=%v", false, false},
    {"#GRUB_TIMEOUT=%v", true, false},
    {"GRUB_TIMEOUT_STYLE=%v", true, false},
    {"GRUB_TIMEOUT=%v true", true, false},
    {"echo GRUB_TIMEOUT=%v >/dev/null 2>&1", true, false},
    {"GRUB_DISTRIBUTOR=`echo Debian`", true, false},
    {"GRUB_CMDLINE_LINUX=\"quiet; GRUB_TIMEOUT=%v\"", true, false},
    {"GRUB_CMDLINE_LINUX='a\nGRUB_TIMEOUT=%v'", true, false},
    {"GRUB_TIMEOUT=%v\r", true, false}, // sh reads the CR as part of the value
    {"if true; then GRUB_TIMEOUT=%v; fi", false, false},
    {"if false; then\n  GRUB_TIMEOUT=%v\nfi", false, false},
    {"false && GRUB_TIMEOUT=%v", false, false},
    {"GRUB_TIMEOUT=%v || :", false, false},
    {"eval \"GRUB_TIMEOUT=%v\"", false, false},
    {"GRUB_TIMEOUT=%v :", false, false},
    {"GRUB_TIMEOUT=$((%v))", false, false},
    {"GRUB_TIMEOUT=${X:-%v}", false, false},
    {"cat >/dev/null <<EOF\nGRUB_TIMEOUT=%v\nEOF", false, false},
    {"f() { GRUB_TIMEOUT=%v; }; f", false, false},
    {"for GRUB_TIMEOUT in 0 %v; do :; done", false, false},
    {"alias t='GRUB_TIMEOUT=%v'\nt", false, false},
    {"export \"GRUB_X\n\"; GRUB_TIMEOUT=%v", false, false}, // a bad name ends the shell
};

const char *const kGrubValues[] = {"0", "5", "\"0\"", "'0'", "\\0", "\"\"", "05", "\"0 \"", "'0'\"\"", "10"};

// A generated file of one to four such lines.
struct GeneratedGrub {
    QByteArray content;
    bool followed = true; // every line is followed
    bool assigns = false; // some line sets GRUB_TIMEOUT
    bool cr = false;      // a CR stays after the last assignment
};

GeneratedGrub generateGrub(std::mt19937 &random)
{
    const auto pick = [&](int size) { return int(std::uniform_int_distribution<int>(0, size - 1)(random)); };
    GeneratedGrub grub;
    const int lines = 1 + pick(4);
    for (int l = 0; l < lines; ++l) {
        const GrubLine &line = kGrubLines[pick(int(std::size(kGrubLines)))];
        grub.content += QByteArray(line.text)
                            .replace("%v", kGrubValues[pick(int(std::size(kGrubValues)))])
                            .replace("%0", QByteArray(1, '\0'));
        if (l + 1 < lines || pick(2))
            grub.content += '\n';
        grub.followed = grub.followed && line.followed;
        // The last assignment decides; a CR line read after it leaves the CR in place.
        if (line.assigns)
            grub.cr = false;
        grub.cr = grub.cr || QByteArray(line.text).endsWith('\r');
        grub.assigns = grub.assigns || line.assigns;
    }
    return grub;
}

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

} // namespace

class ProtectLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void registered_data()
    {
        QTest::addColumn<QString>("qualifiedName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title"); // empty: no step title
        QTest::addColumn<bool>("step");

        auto row = [](const char *qualified, const char *name, const char *title, bool step) {
            QTest::newRow(qualified) << QString::fromUtf8(qualified) << QString::fromUtf8(name)
                                     << QString::fromUtf8(title) << step;
        };
        row("SecurityFunctions::Digsig_control", "Digsig_control", "Активация подсистемы ЗПС", true);
        row("SecurityFunctions::Digsig_check_state", "Digsig_check_state", "", false);
        row("SecurityFunctions::Integritycheck_subsystem", "Integritycheck_subsystem", "Включение КЦ", true);
        row("SecurityFunctions::Memory_wiping", "Memory_wiping", "Включение очистки памяти", true);
        row("SecurityFunctions::Other_permissions", "Other_permissions", "", false);
        row("SecurityFunctions::KSZ::KSZ_enabling", "KSZ_enabling", "Эксплуатация ОС", true);
        row("SecurityFunctions::KSZ::GRUB_tuning", "GRUB_tuning", "", false);
        row("SecurityFunctions::KSZ::Libpcprofiling", "Libpcprofiling", "", false);
        row("SecurityFunctions::KSZ::Symlinks_prohibition", "Symlinks_prohibition", "", false);
        row("SecurityFunctions::KSZ::GPM_prohibition", "GPM_prohibition", "", false);
        row("SecurityFunctions::KSZ::Passwd_policy_history", "Passwd_policy_history", "", false);
        row("SecurityFunctions::KSZ::Passwd_policy_locking", "Passwd_policy_locking", "", false);
        row("SecurityFunctions::MacInt::MIC_disabling", "MIC_disabling", "Выключение МКЦ", true);
        row("SecurityFunctions::MacInt::MIC_enabling", "MIC_enabling", "", false);
    }

    void registered()
    {
        QFETCH(QString, qualifiedName);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(bool, step);

        const vexafunc::Action *action = vexafunc::findAction(qualifiedName);
        QVERIFY(action);
        QCOMPARE(action->name(), name);
        QCOMPARE(action->stepTitle().value_or(QString()), title);
        QCOMPARE(action->isStep(), step);
        QVERIFY(!action->description().isEmpty());
    }

    // Generated files read by grubTimeout and by dash sourcing them, before and after the
    // rewrite: 0 for us is 0 for dash; for lines the reading follows, the two agree, and the
    // rewrite of such a file that assigns the key reads 0 unless a CR ends the line.
    void grubReadingAgreesWithDash()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("grub"));
        std::mt19937 random(20261213);
        const auto dashReadsZero = [&](const QByteArray &content) {
            return vexatest::writeFile(path, content) &&
                   functest::sourcedValue(path, QStringLiteral("GRUB_TIMEOUT")) == QLatin1String("0");
        };
        for (int round = 0; round < 400; ++round) {
            const GeneratedGrub generated = generateGrub(random);
            const QByteArray rewritten = vexafunc::withGrubTimeoutZero(text(generated.content)).toUtf8();
            for (const QByteArray &file : {generated.content, rewritten}) {
                const vexafunc::GrubTimeout ours = vexafunc::grubTimeout({{path, file, QString()}});
                const bool dash = dashReadsZero(file);
                const QByteArray shown = "\n--- file ---\n" + file + "\n--- reason: " + ours.reason.toUtf8();
                QVERIFY2(!ours.zero || dash, shown.constData());
                if (generated.followed)
                    QVERIFY2(ours.zero == dash, shown.constData());
                QCOMPARE(ours.reason.isEmpty(), ours.zero);
                if (!ours.zero)
                    QVERIFY2(ours.reason.startsWith(path + QStringLiteral(": ")), shown.constData());
            }
            if (generated.followed && generated.assigns && !generated.cr)
                QVERIFY2(vexafunc::grubTimeout({{path, rewritten, QString()}}).zero, rewritten.constData());
        }
    }

    // A generated file and up to three drop-ins, read one after the other by grubTimeout and by
    // dash as update-grub sources them: the same verdicts, and a reason names one of the files.
    void grubDropInsAgreeWithDash()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dropIns = dir.filePath(QStringLiteral("grub.d"));
        std::mt19937 random(20261214);
        for (int round = 0; round < 300; ++round) {
            QVERIFY(QDir(dropIns).removeRecursively());
            QVector<vexafunc::GrubFile> files;
            QStringList paths;
            QByteArray shown;
            bool followed = true;
            const int count = 1 + int(std::uniform_int_distribution<int>(0, 3)(random));
            for (int f = 0; f < count; ++f) {
                const GeneratedGrub generated = generateGrub(random);
                const QString path = f == 0 ? dir.filePath(QStringLiteral("grub"))
                                            : dropIns + QStringLiteral("/%1-local.cfg").arg(f * 10);
                QVERIFY(vexatest::writeFile(path, generated.content));
                files << vexafunc::GrubFile{path, generated.content, QString()};
                paths << path;
                followed = followed && generated.followed;
                shown += "\n--- " + path.toUtf8() + " ---\n" + generated.content;
            }
            const vexafunc::GrubTimeout ours = vexafunc::grubTimeout(files);
            const bool dash = functest::updateGrubTimeout(dir.path()) == QLatin1String("0");
            shown += "\n--- reason: " + ours.reason.toUtf8();
            QVERIFY2(!ours.zero || dash, shown.constData());
            if (followed)
                QVERIFY2(ours.zero == dash, shown.constData());
            QCOMPARE(ours.reason.isEmpty(), ours.zero);
            if (!ours.zero) {
                const QString named = ours.reason.section(QStringLiteral(": "), 0, 0);
                QVERIFY2(paths.contains(named), shown.constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(ProtectLibraryTest)
#include "tst_protect_library.moc"
