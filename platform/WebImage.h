#pragma once

#include <QWidget>

// The picture viewer: draws its picture scaled to fit with its aspect ratio
// kept, from the top-left corner.
class WebImage : public QWidget
{
    Q_OBJECT
public:
    explicit WebImage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
