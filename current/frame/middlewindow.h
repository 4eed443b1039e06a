#pragma once
// "Носители": a small window with a serial-number field and the buttons "Назад" and "Далее"
// that hand over between the start and finish windows. Start-up makes it and keeps it hidden.
// It is a plain window with the window system's own border, not a frame window.
#include <QMainWindow>

class MiddleWindow : public QMainWindow {
    Q_OBJECT

public:
    MiddleWindow();

    void initUI();
};
