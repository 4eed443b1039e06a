/*
 * Fills the ParseCom values for the running release. initialise first sets every value to its
 * default, or to empty, and then at most one of the three release blocks, chosen by an exact
 * compare with OSRelease::release, copies the _14, _15 or _16 variants and the DIGSIG words over
 * those defaults. Because every value is assigned on each call, calling it again gives the same
 * result for the same release.
 */
#include "vexadata/parsecom.h"

#include "vexarelease/osrelease.h"

QString ParseCom::setmac_14 = QStringLiteral("pdp-flbl");
QString ParseCom::setmac_15 = QStringLiteral("pdpl-file");
QString ParseCom::setmac_16 = QStringLiteral("pdpl-file");
QString ParseCom::usermac_14 = QStringLiteral("pdp-ulbls");
QString ParseCom::usermac_15 = QStringLiteral("pdpl-user");
QString ParseCom::usermac_16 = QStringLiteral("pdpl-user");
QString ParseCom::audit_adm_14 = QStringLiteral("ocxutm");
QString ParseCom::audit_adm_15 = QStringLiteral("ocxudntligarmphrw");
QString ParseCom::audit_adm_16 = QStringLiteral("ocxudntligarmphew");
QString ParseCom::audit_usr_14 = QStringLiteral("oxudnarmcy");
QString ParseCom::audit_usr_15 = QStringLiteral("oxudnarmc");
QString ParseCom::audit_usr_16 = QStringLiteral("oxudnarme");
QString ParseCom::audit_file_14 = QStringLiteral("oxudnarmcy");
QString ParseCom::audit_file_15 = QStringLiteral("oxudnarmcy");
QString ParseCom::audit_file_16 = QStringLiteral("oxudnarmcy");

QString ParseCom::setmac;
QString ParseCom::usermac;
QString ParseCom::usermac_key;
QString ParseCom::usermac_key_updated_15;
QString ParseCom::regex_get_usermac;
QString ParseCom::regex_get_usermac_updated_15;
QString ParseCom::audit_adm;
QString ParseCom::audit_usr;
QString ParseCom::audit_file;
QString ParseCom::memory_wipe_sequence;
QString ParseCom::memory_wipe_times;
QString ParseCom::update_version_file;
QString ParseCom::digsig_check_com;
QString ParseCom::digsig_control_value;
QString ParseCom::digsig_control_additional_value;

void ParseCom::initialise()
{
    setmac.clear();
    usermac.clear();
    // On 1.6 this becomes "-l", the same as usermac_key_updated_15, so both tries there use "-l".
    usermac_key = QStringLiteral("-m");
    usermac_key_updated_15 = QStringLiteral("-l");
    // Group 1 captures the single digit in parentheses that follows the level text.
    regex_get_usermac = QStringLiteral("максимальный уровень:.*\\((\\d)\\)");
    regex_get_usermac_updated_15 = QStringLiteral("максимальная метка:.*\\s*(\\d):");
    audit_adm.clear();
    audit_usr.clear();
    audit_file.clear();
    memory_wipe_sequence = QStringLiteral("secdel");
    memory_wipe_times = QStringLiteral("=2");
    update_version_file = QStringLiteral("/etc/astra-update-version");
    // No release outside 1.4-1.6 is ever detected; these stay empty then.
    digsig_check_com.clear();
    digsig_control_value.clear();
    digsig_control_additional_value.clear();

    const double release = OSRelease::release;
    // Exact double compares: a release not equal to one of these three literals matches no block
    // and keeps the defaults set above.
    if (release == 1.4) {
        setmac = setmac_14;
        usermac = usermac_14;
        audit_adm = audit_adm_14;
        audit_usr = audit_usr_14;
        audit_file = audit_file_14;
        digsig_check_com = QStringLiteral("cat /sys/digsig/enforce");
        digsig_control_value = QStringLiteral("DIGSIG_LOAD_KEYS=");
        digsig_control_additional_value = QStringLiteral("DIGSIG_ENFORCE=");
    }
    // The 1.5 block differs from the 1.4 block only in the variants it copies; its DIGSIG words
    // are the same.
    if (release == 1.5) {
        setmac = setmac_15;
        usermac = usermac_15;
        audit_adm = audit_adm_15;
        audit_usr = audit_usr_15;
        audit_file = audit_file_15;
        digsig_check_com = QStringLiteral("cat /sys/digsig/enforce");
        digsig_control_value = QStringLiteral("DIGSIG_LOAD_KEYS=");
        digsig_control_additional_value = QStringLiteral("DIGSIG_ENFORCE=");
    }
    // 1.6 also changes the usermac key, the level pattern, the update-version file name
    // (underscores) and the DIGSIG words (elf_mode).
    if (release == 1.6) {
        setmac = setmac_16;
        usermac = usermac_16;
        usermac_key = QStringLiteral("-l");
        audit_adm = audit_adm_16;
        audit_usr = audit_usr_16;
        audit_file = audit_file_16;
        // Takes the digit, after a space and before a colon, on the line that follows three line
        // breaks.
        regex_get_usermac = QStringLiteral("\\n.*\\n.*\\n.* (\\d):");
        update_version_file = QStringLiteral("/etc/astra_update_version");
        digsig_check_com = QStringLiteral("cat /sys/digsig/elf_mode");
        digsig_control_value = QStringLiteral("DIGSIG_ELF_MODE=");
        digsig_control_additional_value = QStringLiteral("DIGSIG_ENFORCE=");
    }
}
