#pragma once

// Makes OpenCV run its parallel loops on the program's pool (engine/core/ThreadPool.h) with the
// pool's number of threads, instead of a pool of its own. Called by every engine function that uses
// OpenCV before its first OpenCV call; harmless to repeat.
void UseProgramPoolForOpenCv();
