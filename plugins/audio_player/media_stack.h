#pragma once
// Whether Qt Multimedia can be brought up in this process without taking it
// down. Qt aborts the process when the media back end it picks does not load,
// and its GStreamer back end crashes while building a player when GStreamer's
// playback elements are missing; so both are looked at first, without
// touching Qt Multimedia itself.

#include <QString>

namespace quorvel::audio {

// Empty when the media stack can be used; otherwise why not, in words for the
// learner. Picks the back end Qt will load (QT_MEDIA_BACKEND) when the
// environment does not name one. Not remembered when it fails, so a stack
// mended meanwhile is found on the next play.
QString mediaStackProblem();

} // namespace quorvel::audio
