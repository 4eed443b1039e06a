#pragma once
// The print-control web application: the apache2 web server with PAM authentication of its site,
// the application's PHP packages and settings, and the installer of both package sets.
//
// Every action here runs its body through vexawrapper under its own name: no error leaves it.
#include "vexafunc/interfaces.h"
#include "vexarelease/hash.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace SecurityFunctions {
namespace PrintcontrolWeb {

// One package set of the installer: its apt-get commands, its package tables and its texts.
struct PacksVariant {
    QList<QStringList> aptCommands; // program and arguments, run in this order
    const vexarelease::PackageTable *table14 = nullptr;
    const vexarelease::PackageTable *table15 = nullptr;
    const vexarelease::PackageTable *tableOther = nullptr; // any other release
    QString discStart;        // printed before the apt-get commands
    QString aptErrorPrefix;   // + the error output of a failed apt-get command
    QString aptOutputPrefix;  // + the output of an apt-get command, logged
    QString successPrinted;
    QString successLogged;
    QString discNotUsed;      // printed; logged with the error's text appended
    QString packageStart;     // + file name: the start of one package file
    QString dpkgErrorPrinted; // between the file name and the error output of "dpkg -i"
    QString dpkgErrorLogged;
    QString packageFailure;   // + the failure's text
    bool typeLine = false;    // prints "type: ..." after every "dpkg -i"
};

// The web-server set (apache2 and the PAM authentication module) and the print-control set
// (php5 and the printcontrol-web application).
const PacksVariant &apacheVariant();
const PacksVariant &printctlVariant();

// Installs a package set. When "blkid /dev/cdrom" shows the OS installation disc it runs the
// variant's apt-get commands and returns. Otherwise it walks the release's table (1.4, 1.5, any
// other) and installs with "dpkg -i" every file of `packpath` whose package is not installed yet,
// each only after its gostsum digest has matched the table's reference (an empty reference or an
// empty digest never matches). The first failed package is reported and throws ExitRequest;
// packages installed before it stay installed.
void Installing_packs(const PacksVariant &variant, double release, const QString &packpath);

// The web server for the print-control application: installs the web-server set, protects the
// <Directory /var/www/> section of the first port-80 host of /etc/apache2/sites-available/default
// with PAM Basic authentication (the edit is kept only when the section then holds the four
// directives, active), lets www-data read the MAC database and the failed-login counter, adds
// pam_tally to /etc/pam.d/apache2 and restarts apache2. Returns 1 when the site file is missing.
// Wrapped; it takes no status line.
std::optional<int> apache_pam_setting();

// Step "Web-приложение 'Управление печатью'": apache_pam_setting, the print-control set,
// "a2enmod php5", PHP's date.timezone from /etc/timezone in the web server's and the command
// line's php.ini, and the application's folder /var/www/printcontrol to www-data.
void printcontrol_seting(StepStatusLine *frameline = nullptr);

} // namespace PrintcontrolWeb
} // namespace SecurityFunctions
