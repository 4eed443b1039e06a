// The user table's snapshot: taken in the GUI thread while a worker reads the kept copy; it
// carries the tree's root and level names as they stood.
#include "start/startwindow.h"

#include "vexadata/maindata.h"
#include "vexarelease/osrelease.h"
#include "vexaui/vexaui.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

void fill(StartWindow &window, const QStringList &namesAndLevels)
{
    QTableWidget *table = window.User_table;
    table->setRowCount(namesAndLevels.size() / 2);
    for (int i = 0; i < namesAndLevels.size(); ++i)
        if (!namesAndLevels.at(i).isNull())
            table->setItem(i / 2, i % 2, new QTableWidgetItem(namesAndLevels.at(i)));
}

} // namespace

class TestStartSnapshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readFromAWorker();
    void treeSettingsAsTheyStood();
};

void TestStartSnapshot::initTestCase()
{
    OSRelease::release = 1.6;
    vexaui::initialise();
}

void TestStartSnapshot::readFromAWorker()
{
    StartWindow window;
    const QStringList one{QStringLiteral("a1"), QStringLiteral("1")};
    const QStringList two{QStringLiteral("b1"), QStringLiteral("2"), QStringLiteral("b2"), QString()};
    fill(window, one);
    const QVector<UserTableSnapshot::Row> first = window.snapshotUserTable().rows();
    fill(window, two);
    const QVector<UserTableSnapshot::Row> second = window.snapshotUserTable().rows();
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(1)[1], std::optional<QString>());

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    // The worker sees only the copies, never the table, while the GUI thread takes new ones.
    std::thread reader([&] {
        while (!stop) {
            const QVector<UserTableSnapshot::Row> seen = window.userTableSnapshot().rows();
            if (seen != first && seen != second)
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 300 || reads < 300; ++i) {
        fill(window, i % 2 ? one : two);
        window.snapshotUserTable();
    }
    stop = true;
    reader.join();
    QCOMPARE(torn.load(), 0);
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
