// The process runner of vexarelease: when a call returns, the one rule for the end of a program
// (exit code or minus the signal), line ends, and secrets in what a command repeats.
#include "vexarelease/process.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

std::vector<std::string> shell(const QString& script)
{
    return {"/bin/sh", "-c", script.toStdString()};
}

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void ends_data();
    void ends();
};

void TestProcess::ends_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");

    QTest::newRow("exit code and both streams") << "echo out; echo err >&2; exit 3" << QByteArray()
                                                << QByteArray() << 3 << QByteArray("out\n")
                                                << QByteArray("err\n");
    QTest::newRow("killed") << "echo before; kill -KILL $$" << QByteArray() << QByteArray() << -9
                            << QByteArray("before\n") << QByteArray();
    QTest::newRow("terminated") << "kill -TERM $$" << QByteArray() << QByteArray() << -15 << QByteArray()
                                << QByteArray();
    // A package's post-install step that leaves a daemon holding the pipes.
    QTest::newRow("a background child keeps the pipes") << "sleep 90 & echo started" << QByteArray()
                                                        << QByteArray() << 0 << QByteArray("started\n")
                                                        << QByteArray();
    QTest::newRow("input read, secret repeated on both streams")
        << "read line; echo \"$line\"; echo \"$line$line\" >&2" << QByteArray("secuser1:Pa55\n")
        << QByteArray("Pa55") << 0 << QByteArray("secuser1:********\n")
        << QByteArray("secuser1:********secuser1:********\n");
    QTest::newRow("line ends") << "printf 'a\\r\\nb\\rc'; printf 'x\\r' >&2" << QByteArray() << QByteArray()
                               << 0 << QByteArray("a\nb\nc") << QByteArray("x\n");
}

void TestProcess::ends()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, secret);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);

    vexarelease::ProcessOptions options;
    options.input = input.toStdString();
    options.secret = secret.toStdString();
    QElapsedTimer timer;
    timer.start();
    const vexarelease::ProcessResult result = vexarelease::runProcess(shell(script), options);
    // Returns at once; the background child sleeps longer than this bound.
    QVERIFY2(timer.elapsed() < 60000, "waited for more than the command");
    QCOMPARE(result.exitStatus, status);
    QCOMPARE(QByteArray::fromStdString(result.output), output);
    QCOMPARE(QByteArray::fromStdString(result.errors), errors);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
