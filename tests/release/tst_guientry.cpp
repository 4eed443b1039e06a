// The windows module's entry as the launcher calls it: a failure of the start, of whatever kind,
// comes back as exit status 1 with the error on the standard error stream, never as an exception.
#include "capture.h"
#include "support/sandbox.h"
#include "vexafunc/accessory.h"
#include "vexafunc/errors.h"
#include "vexarelease/osrelease.h"
#include "vexarelease/unwind.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

#include <dlfcn.h>

namespace {

using Entry = int (*)(int, char**);
using Failure = std::function<void()>;

Failure hookFailure;

} // namespace

Q_DECLARE_METATYPE(Failure)

// Start-up calls this hook after the log is set up. The module resolves it to this definition
// (the executable's exported symbols come before the library's), so a start can fail on purpose.
void ReservedFunctions::main_post_import()
{
    if (hookFailure)
        hookFailure();
}

class TestGuiEntry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { hookFailure = nullptr; }

    void failedStart_data();
    void failedStart();

private:
    Entry m_entry = nullptr;
};

void TestGuiEntry::initTestCase()
{
    vexatest::requireSandbox();
    char name[] = "current";
    char *argv[] = {name, nullptr};
    vexarelease::setUp(1, argv);
    void *module = ::dlopen(VEXA_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, ::dlerror());
    m_entry = reinterpret_cast<Entry>(::dlsym(module, "vexa_gui_main"));
    QVERIFY(m_entry);
}

void TestGuiEntry::failedStart_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QByteArray>("errorStream");

    QTest::newRow("standard error") << Failure([] { throw std::runtime_error("no screen"); })
                                    << QByteArray("no screen\n");
    QTest::newRow("action error") << Failure([] { throw VexaError(QStringLiteral("ОШИБКА! нет окна")); })
                                  << QByteArray("ОШИБКА! нет окна\n");
    QTest::newRow("not a standard exception") << Failure([] { throw 42; })
                                              << QByteArray("неизвестная ошибка\n");
}

void TestGuiEntry::failedStart()
{
    QFETCH(Failure, failure);
    QFETCH(QByteArray, errorStream);

    hookFailure = failure;
    char name[] = "current";
    char *argv[] = {name, nullptr};
    releasetest::FdCapture err(2);
    int status = -1;
    try {
        status = m_entry(1, argv);
    } catch (...) {
        vexarelease::rethrowForcedUnwind();
        err.finish();
        QFAIL("an exception left the entry");
    }
    QCOMPARE(err.finish(), errorStream);
    QCOMPARE(status, 1);
}

QTEST_APPLESS_MAIN(TestGuiEntry)
#include "tst_guientry.moc"
