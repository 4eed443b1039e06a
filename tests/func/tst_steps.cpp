// Every registered step, run as the step runner runs it: the member table's step titles and the
// registered step functions agree, and each step reports on the status line it is given under its
// own name. Steps change the system: sandbox only.
#include "funcsupport.h"

#include "support/sandbox.h"
#include "vexafunc/library.h"

#include <QtTest>

using functest::FakeWindow;
using functest::LogReader;
using functest::RecordingStatusLine;

class TestSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vexatest::requireSandbox();
        m_log = std::make_unique<LogReader>();
    }

    void everyStepReportsOnItsLine();

private:
    std::unique_ptr<LogReader> m_log;
};

void TestSteps::everyStepReportsOnItsLine()
{
    QStringList titled;
    for (const vexafunc::MemberInfo &member : vexafunc::memberTable())
        if (member.stepTitle)
            titled << QString::fromUtf8(member.qualifiedName);
    QStringList registered;
    for (const vexafunc::Action *action : vexafunc::stepActions())
        registered << action->qualifiedName();
    QCOMPARE(registered, titled);

    FakeWindow window; // an empty user table
    const QStringList marks{QStringLiteral("fine"), QStringLiteral("failure"), QString()};
    for (const vexafunc::Action *action : vexafunc::stepActions()) {
        const QString name = action->name();
        RecordingStatusLine line;
        m_log->mark();
        action->runStep({&window, &line});

        const QStringList log = m_log->lines();
        const QStringList modules = log.filter(QRegularExpression(QStringLiteral("^\\w+ Module ")));
        QVERIFY2(!modules.isEmpty(), qPrintable(name));
        QCOMPARE(modules.first(), QStringLiteral("DEBUG Module %1 старт").arg(name));
        QVERIFY2(!line.statuses.isEmpty(), qPrintable(name));
        QCOMPARE(line.statuses.first(), QStringLiteral("fine"));
        for (const QString &status : line.statuses)
            QVERIFY2(marks.contains(status), qPrintable(name + QStringLiteral(": ") + status));
        const bool failed = !log.filter(QStringLiteral("ERROR Module %1 ошибка: ").arg(name)).isEmpty();
        QVERIFY2((line.statuses.last() == QStringLiteral("failure")) == failed,
                 qPrintable(name + QStringLiteral(": ") + line.statuses.join(QLatin1Char(','))));
    }
}

QTEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
