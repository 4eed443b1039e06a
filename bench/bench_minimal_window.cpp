// The reference of the start-up benchmark: the least a Qt 5 program does to show one frameless
// window of the start window's size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.resize(750, 615);
    window.show();
    return app.exec();
}
