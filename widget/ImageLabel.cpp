#include "ImageLabel.h"

#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

ImageLabel::ImageLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ImageLabel::setPicture(const QString& path)
{
    // Read at the first painting: the image readers load their plugins, which
    // the window's first showing need not wait for.
    picture_ = path;
    icon_ = QIcon(path);
    naturalSize_ = QSize();
    update();
}

void ImageLabel::setStretch(bool stretch)
{
    stretch_ = stretch;
    update();
}

void ImageLabel::paintEvent(QPaintEvent*)
{
    if (picture_.isEmpty())
        return;
    if (!naturalSize_.isValid())
        naturalSize_ = QImageReader(picture_).size();
    const QRect target = stretch_ ? rect() : QRect(QPoint(0, 0), naturalSize_);
    const QPixmap pixmap = icon_.pixmap(target.size(), devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap);
}

// The press is taken here, so it never reaches the window's drag handler.
void ImageLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ImageLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}
