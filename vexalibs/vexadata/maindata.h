#pragma once
// Process-wide settings and run-time state shared by the windows, the workers and the actions.
// Every member is public and read/written in place, without locks. Who touches what:
// - Set at start-up, before any worker exists, and only read afterwards, from any thread:
//   privilegedUserName, DataCollections::filesToProhibit, Updates::last_upd.
// - Everything else belongs to the GUI thread, except the members of the last two items below,
//   which the steps use in place. No other member is read or written by a worker: what it needs
//   comes in its request as values taken in the GUI thread when the job starts
//   (the step runner's user table snapshot carries secretDocsPath, settedMaxMacLvl and the level
//   names, its vexafunc::RunValues the current users; the Red-Book routine gets the flags, the
//   update its image path). What it produces comes back by value in its result signals, and the
//   GUI thread stores it here in the job's end handler, before the job gives the run gate back:
//   DataBase::currentUsers, DataCollections::sharedFolders, RedBook, Updates::hashsum and
//   Updates::apt_cdrom (and PARAMS::userTableRowCount).
// - Read in place by the steps of the step runner: the level names (Parsec::macLvl*Name) and the
//   password policy (Passwords). Only the options save writes them, a GUI-thread job that holds
//   the run gate, so it never runs while a step reads them.
// - DataCollections::bkup_files_collection: appended by the editing scope
//   (AccessoryFunctions::ConfigProcessing), which only the steps use, in the step runner's worker;
//   read by the rollback in the GUI thread. Both are jobs that hold the run gate, so one never runs
//   while the other does, and the gate's hand-over orders the writes before the next job's reads.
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

        // The names of levels 0..3 in this order.
        static std::array<QString, 4> levelNames();
    };

    struct DataBase {
        // user name -> texts, the first one the level "0".."3"
        using UserTable = QMap<QString, QStringList>;
        // user name -> one element: the maximal level, or no value when it could not be read
        using UserLevels = QMap<QString, QList<std::optional<int>>>;

        static QMap<QString, UserTable> base; // "User_base" -> the saved user table
        // The OS users (ProcessingFunctions::system_users_init); a run's steps read their own copy
        // and the finish window stores what they read last.
        static UserLevels currentUsers;
        static UserTable userBase;
    };

    struct DataCollections {
        static QStringList bkup_files_collection; // files restored by rollback, no duplicates
        static QStringList filesToProhibit;
        // The protected tree the last folder creation built, root first; the finish window
        // stores it from the run's values.
        static QStringList sharedFolders;

        // The tree's folders for that root and the names of levels 0..3: root, root/level0 name,
        // ..., root/level3 name. Touches no disk and nothing shared.
        static QStringList init_shared_folders(const QString &root, const std::array<QString, 4> &levelNames);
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

    // One flag per Red-Book item; nothing else lives here. The end handlers of the Red-Book routine
    // and of the step runner (grub) store them.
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
        // Sets the six flags, in the order of flags().
        static void setFlags(const std::array<bool, 6> &flags);
    };

    struct Updates {
        // Set by the update window's end handler from what the run reports; nothing resets them.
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
