#pragma once
// A 34 x 34 label painted as a green disc with a white tick; text or pictures are never drawn.
#include <QLabel>

class CheckLabel : public QLabel {
    Q_OBJECT

public:
    explicit CheckLabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    explicit CheckLabel(const QString& text, QWidget* parent = nullptr,
                        Qt::WindowFlags f = Qt::WindowFlags());

    bool eventFilter(QObject* source, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void setUp();
};
