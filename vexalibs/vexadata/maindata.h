#pragma once
// Process-wide settings and run-time state shared by the windows, the workers and the actions.
// Every member is public and read/written in place, without locks: the GUI thread writes settings
// before a worker starts. The groups that workers write (DataCollections::bkup_files_collection,
// DataBase::currentUsers, DataCollections::sharedFolders, RedBook::grub, PARAMS::userTableRowCount)
// change only in functions whose comment says "Writes the process-wide ..."; a worker calls them
// while it holds the run gate, and the GUI thread reads these groups only while the gate is free.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

struct MainData {
    // Login name of the account with user id 1000; empty when the system has no such account.
    static QString privilegedUserName;
    // Root of the protected directory tree, "/home/документы/" at start.
    static QString secretDocsPath;
    // Highest level (0..3) in the start window's user table, 3 at start.
    static int settedMaxMacLvl;

    // Mandatory levels: printer job range and the names of levels 0..3.
    struct Parsec {
        static QString maxMacLvl; // "3" at start; the printers window stores "0".."3"
        static QString minMacLvl; // "0" at start
        static QString macLvlZeroName;
        static QString macLvlOneName;
        static QString macLvlTwoName;
        static QString macLvlThreeName;
    };

    struct DataBase {
        // user name -> texts, the first one the level "0".."3"
        using UserTable = QMap<QString, QStringList>;
        // user name -> one element: the maximal level, or no value when it could not be read
        using UserLevels = QMap<QString, QList<std::optional<int>>>;

        static QMap<QString, UserTable> base; // "User_base" -> the saved user table
        static UserLevels currentUsers;
        static UserTable userBase;
    };

    struct DataCollections {
        static QStringList bkup_files_collection; // files restored by rollback, no duplicates
        static QStringList filesToProhibit;
        static QStringList sharedFolders; // protected tree, root first

        // sharedFolders = root, root/level0 name, ..., root/level3 name; touches no disk.
        // Writes the process-wide sharedFolders.
        static void init_shared_folders();
    };

    // Password policy; every value is a decimal number as text.
    struct Passwords {
        static QMap<QString, QString> complexity; // minLength, minLowCase, minUpperCase, minDigits
        static QMap<QString, QString> lasting;    // maxDays, minDays, expiredDays
        static QMap<QString, QString> history;    // remember
        static QMap<QString, QString> locking;    // deny, unlock_time
    };

    struct Printers {
        // The printer names of /etc/cups/printers.conf in the order the searches first found
        // them (file order); only the printers window writes them.
        static QStringList names;
    };

    // One flag per Red-Book item; nothing else lives here.
    struct RedBook {
        static bool grub;
        static bool quota;
        static bool ulimits;
        static bool syscontrol;
        static bool python_ctype;
        static bool console_access;

        // The six flags in the order above.
        static std::array<bool, 6> flags();
        // How many of the six flags are true (0..6).
        static int countSet();
    };

    struct Updates {
        static bool hashsum;
        static bool apt_cdrom;
        static bool upgrade;
        static QString updateISO; // chosen update disc image, "" at start
        static QString last_upd;  // newest known update: "20190329SE15" on 1.5, else "20200722SE16"
    };

    // Looks up privilegedUserName and picks Updates.last_upd for OSRelease::release.
    static void initialise();
};

namespace vexadata {
// One-time set-up, called by start-up after vexarelease::initialise(): MainData, then ParseCom.
void initialise();
}
