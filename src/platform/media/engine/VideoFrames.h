#pragma once

#include <QImage>
#include <QSize>

#include <functional>

// The frames one view shows: the latest frame a video player has handed over, kept until the
// next one comes, and drawn at the size the view shows it. Made by the engine and owned by the
// view; a player given it only points at it and must be told before it goes. Main thread only.
class VideoFrames {
public:
    // Called on the main thread while the player waits for the hand-over (so it must stay quick),
    // with the size of the new frame's visible part. An empty frame (a stop, a seek) is not kept:
    // the last picture stays.
    using Kept = std::function<void(QSize visibleSize)>;

    virtual ~VideoFrames();

    virtual void setKept(Kept kept) = 0;
    virtual bool hasFrame() const = 0;

    // An RGB32 picture of that size whose rows suit the fastest drawing.
    virtual QImage makePicture(QSize size) const = 0;
    // Fills `picture` (from makePicture) with the kept frame scaled to the picture's size. False,
    // leaving it as it was, with no frame or one that cannot be read (said once in the log).
    virtual bool draw(QImage& picture) = 0;
};
