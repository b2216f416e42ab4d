#include "WebImage.h"

WebImage::WebImage(QWidget* parent) : QWidget(parent) {}

void WebImage::paintEvent(QPaintEvent*) {}
