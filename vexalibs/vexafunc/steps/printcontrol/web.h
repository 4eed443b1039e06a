#pragma once
// The print-control web application: the apache2 web server with PAM authentication of its site,
// the application's PHP packages and settings, and the installer of both package sets.
//
// Every action here runs its body through vexawrapper under its own name: no error leaves it.
#include "vexafunc/interfaces.h"
#include "vexarelease/installer.h"

#include <QString>

#include <optional>

namespace SecurityFunctions {
namespace PrintcontrolWeb {

// The web-server set (apache2 and the PAM authentication module) and the print-control set
// (php5 and the printcontrol-web application) of the package installer.
const vexarelease::PackageSet &apacheVariant();
const vexarelease::PackageSet &printctlVariant();

// Installs a package set (vexarelease::installPackageSet, which says what it does on the console
// and in the log). The first failed package throws ActionAbort; packages installed before it stay
// installed.
void Installing_packs(const vexarelease::PackageSet &variant, double release, const QString &packpath);

// The web server for the print-control application: installs the web-server set, protects the
// <Directory /var/www/> section of the first port-80 host of /etc/apache2/sites-available/default
// with PAM Basic authentication (the edit is kept only when the section then holds the four
// directives, active; a section whose </Directory> shares a line with a directive is refused), lets www-data read the MAC database and the failed-login counter, adds
// pam_tally to /etc/pam.d/apache2 and restarts apache2. Returns 1 when the site file is missing.
// Wrapped; it takes no status line.
std::optional<int> apache_pam_setting();

// Step "Web-приложение 'Управление печатью'": apache_pam_setting, the print-control set,
// "a2enmod php5", PHP's date.timezone from /etc/timezone in the web server's and the command
// line's php.ini, and the application's folder /var/www/printcontrol to www-data.
void printcontrol_seting(StepStatusLine *frameline = nullptr);

} // namespace PrintcontrolWeb
} // namespace SecurityFunctions
