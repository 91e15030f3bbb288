#pragma once

#include <QWidget>

#include <memory>

class Image;

// Shows one image, scaled to its width with its proportions kept, so that inside a scroll view
// its height follows its width (unless the storyboard sets `heightFollowsWidth` false: then the
// picture fits whatever room the layout gives it); with no image it is empty. Storyboards name the
// image asset in its `image` property. To a screen reader it is a picture named by its image's
// title (or, for an image without one, by the storyboard), described by the words drawn in it.
class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString image READ imageName WRITE setImageName)
    Q_PROPERTY(bool heightFollowsWidth READ heightFollowsWidth WRITE setHeightFollowsWidth)

public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // Null empties the view.
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& image() const { return m_image; }

    QString imageName() const;
    void setImageName(const QString& name);

    bool heightFollowsWidth() const { return m_heightFollowsWidth; }
    void setHeightFollowsWidth(bool follows);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Image> m_image;
    QString m_imageName;
    bool m_heightFollowsWidth = true;
};
