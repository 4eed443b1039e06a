#pragma once
// Words that differ between OS releases 1.4, 1.5 and 1.6: label tools, level patterns, audit flags,
// memory wiping, the update-version file and the closed software environment. Read-only after set-up.
#include <QString>

struct ParseCom {
    // Release variants, read only by initialise().
    static QString setmac_14, setmac_15, setmac_16;
    static QString usermac_14, usermac_15, usermac_16;
    static QString audit_adm_14, audit_adm_15, audit_adm_16;
    static QString audit_usr_14, audit_usr_15, audit_usr_16;
    static QString audit_file_14, audit_file_15, audit_file_16;

    // Values of the running release.
    static QString setmac;                 // sets a file's mandatory label
    static QString usermac;                // shows and sets a user's levels
    static QString usermac_key;            // option of usermac that sets the level, tried first
    static QString usermac_key_updated_15; // option tried when the first form fails
    static QString regex_get_usermac;            // group 1: maximal level digit in usermac output
    static QString regex_get_usermac_updated_15; // tried when the first finds nothing
    static QString audit_adm;  // audit flags of MainData::privilegedUserName
    static QString audit_usr;  // audit flags of each created user
    static QString audit_file; // audit flags of the protected tree
    static QString memory_wipe_sequence; // mount option "secdel"
    static QString memory_wipe_times;    // "=2", put right after memory_wipe_sequence
    static QString update_version_file;  // names the installed security update
    static QString digsig_check_com;     // shell command printing the DIGSIG state number
    static QString digsig_control_value;            // first key set in digsig_initramfs.conf
    static QString digsig_control_additional_value; // second key set there

    // Sets the defaults, then copies the variants of OSRelease::release (1.4, 1.5 or 1.6).
    static void initialise();
};
