// A GIF's timing as stored and as browsers play it. The delay is stored in
// hundredths of a second; browsers show a delay of 0 or 1 hundredth for 10
// hundredths, since files of the early web used 0 to mean "as fast as the
// machine goes". The NETSCAPE2.0 loop count is the number of repeats after
// the first play, 0 meaning forever; without one the animation plays once.
#ifndef QXANIM_FRAME_TIMING_H
#define QXANIM_FRAME_TIMING_H

#include <cstdint>

namespace qxanim::detail {

constexpr int32_t MS_PER_CENTISECOND = 10;
// Plays of an animation that never stops, as WebP and APNG write it.
constexpr int64_t PLAYS_FOREVER = 0;

// The delay in hundredths of a second that a browser waits for a stored one.
int32_t playedDelayCs(int32_t storedCs);
inline int32_t playedDelayMs(int32_t storedCs) { return playedDelayCs(storedCs) * MS_PER_CENTISECOND; }

// How many times the animation plays for a loop count (NO_LOOP_COUNT when
// the file has none): PLAYS_FOREVER, or at least 1.
int64_t playCount(int loopCount);

} // namespace qxanim::detail

#endif
