#pragma once

// Why a load left the pair as it was. The view turns it into the user's message; the names stay as
// they are, since callers outside the engine switch on them.
enum class LoadError {
    None, // the pair holds the new picture(s)
    NotFound, // no file at that path
    IsFolder, // the path names a folder
    CannotRead, // the file exists but cannot be opened or read
    NotAPicture, // no decoder recognises the bytes
    Truncated, // a picture that starts well but breaks off or is corrupt further on
    TooLarge, // more pixels than the decoders accept, or more memory than can be had
    TooSmall, // decodes, but too small to hold a pair (a side-by-side picture one pixel wide)
    NotAStereoFile, // a stereo file without two records (empty, one record, sizes that make no sense)
};
