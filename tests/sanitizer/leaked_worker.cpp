// A worker thread object that is never freed: the leak check must report it with the project's
// suppressions.
#include <QCoreApplication>
#include <QThread>

namespace {

class Worker : public QThread {
protected:
    void run() override {}
};

__attribute__((noinline)) void leakWorker()
{
    new Worker;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    leakWorker();
    return 0;
}
