// The user table's snapshot carries the tree's root and level names as they stood.
#include "start/startwindow.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/vexaui.h"

#include <QLineEdit>
#include <QtTest>

class TestStartSnapshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void treeSettingsAsTheyStood();
};

void TestStartSnapshot::initTestCase()
{
    OSRelease::release = 1.6;
    vexaui::initialise();
}

// The root comes from the stored path (what "Далее" stored), not from the field; a later change of
// either leaves a snapshot taken before as it was.
void TestStartSnapshot::treeSettingsAsTheyStood()
{
    StartWindow window;
    MainData::secretDocsPath = QStringLiteral("/home/stored/");
    MainData::Parsec::macLvlTwoName = QStringLiteral("тайно");
    window.LineEdit_secretdir->setText(QStringLiteral("/home/typed/"));
    const UserTableSnapshot taken = window.snapshotUserTable();

    MainData::secretDocsPath = QStringLiteral("/home/later/");
    MainData::Parsec::macLvlTwoName = QStringLiteral("секретно");
    QCOMPARE(taken.treeRoot(), QStringLiteral("/home/stored/"));
    QCOMPARE(taken.levelNames(), (UserTableSnapshot::LevelNames{QStringLiteral("несекретно"), QStringLiteral("ДСП"),
                                                                QStringLiteral("тайно"), QStringLiteral("совсекретно")}));
    QCOMPARE(window.userTableSnapshot().treeRoot(), QStringLiteral("/home/stored/"));
}

QTEST_MAIN(TestStartSnapshot)
#include "tst_startsnapshot.moc"
