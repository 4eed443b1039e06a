// The OS protection actions as the action library registers them.
#include "vexafunc/library.h"
#include "vexafunc/steps/protection/security.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(ProtectLibraryTest)
#include "tst_protect_library.moc"
