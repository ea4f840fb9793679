// Keeps the OpenGL driver's shader cache off a file system without room for it.
#pragma once

namespace sim3d {

// Mesa keeps compiled shaders in a cache folder whose index file it maps into
// memory; the index's pages take disk room only once written, and a write
// into it on a full file system kills the program with SIGBUS. Before the
// application and its threads exist (this sets an environment variable): when
// the cache folder's file system has less room than the cache needs, the
// driver is told to keep no disk cache, and the program draws without it.
// Returns whether the cache was turned off.
bool KeepShaderCacheOffAFullDisk();

} // namespace sim3d
