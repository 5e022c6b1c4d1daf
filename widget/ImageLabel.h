#pragma once

#include <QIcon>
#include <QLabel>

// The picture at path (and its @2x variant on a high-density screen), read by
// the reader its suffix names alone. QIcon(path) first asks every image plugin
// installed whether it reads the format, which loads them all for good.
QIcon PictureIcon(const QString& path);

// A picture that can be clicked. It draws its image either at the image's
// own size from the top-left corner or stretched over the whole control,
// taking the @2x variant on high-density screens so it stays crisp.
class ImageLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)
public:
    explicit ImageLabel(QWidget* parent = nullptr);

    QString picture() const { return picture_; }
    void setPicture(const QString& path);
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString picture_;
    QIcon icon_; // picks the @2x file when the screen's density asks for it
    QSize naturalSize_;
    bool stretch_ = false;
    bool pressed_ = false;
};
