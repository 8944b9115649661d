#pragma once
// The whole course of the game's one level as data: 54 batches of 95 targets
// at eight anchors around the screen centre, with their velocities and delays.

namespace Game {

class TargetQueue;

// Fills an empty queue with the timeline for a window of the given size in
// pixels, then shuffles its batches. Every random draw goes through the
// engine's generator in a fixed order, so a seed gives the same timeline.
void buildLevelTimeline(TargetQueue& queue, float windowWidth, float windowHeight);

} // namespace Game
