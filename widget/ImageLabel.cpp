/*
 * Draws a picture file as a clickable control and reads image files through the one reader their
 * suffix names. Setting a picture stores only its path and empties the cache; the first painting
 * then loads the icon and the natural size, which later paintings reuse. A press and its release
 * together decide whether a click is reported.
 */
#include "ImageLabel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace {

void ReadByName(QImageReader& reader, const QString& path)
{
    reader.setFileName(path);
    reader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
    // With detection off, a file whose content does not match its suffix fails to read instead of
    // being offered to other plugins.
    reader.setAutoDetectImageFormat(false);
}

} // namespace

QIcon PictureIcon(const QString& path)
{
    QIcon icon;
    const auto add = [&icon](const QString& file) {
        QImageReader reader;
        ReadByName(reader, file);
        const QImage image = reader.read(); // @2x: device pixel ratio 2
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    };
    add(path);
    if (qApp->devicePixelRatio() > 1) {
        const QFileInfo info(path);
        const QString sharper =
            info.path() + u'/' + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
        if (QFileInfo::exists(sharper))
            add(sharper);
    }
    return icon;
}

ImageLabel::ImageLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ImageLabel::setPicture(const QString& path)
{
    // Read at the first painting: the image readers load their plugins, which
    // the window's first showing need not wait for.
    picture_ = path;
    // A null icon and an invalid size are what make paintEvent load the new picture.
    icon_ = QIcon();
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
    if (icon_.isNull())
        icon_ = PictureIcon(picture_);
    if (!naturalSize_.isValid()) {
        QImageReader reader;
        ReadByName(reader, picture_);
        naturalSize_ = reader.size();
    }
    const QRect target = stretch_ ? rect() : QRect(QPoint(0, 0), naturalSize_);
    // The icon does not enlarge its pixmaps, so this one may be smaller than target; drawPixmap
    // scales it to fill.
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
    // Dragging off the control before letting go cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit clicked();
}
