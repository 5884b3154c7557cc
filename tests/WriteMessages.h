#pragma once

#include "engine/pair/StereoPair.h"

#include <QStringList>

// What the view would show for the pair's last stereo photo file write: one message per eye that failed.
inline QStringList WriteMessages(const CStereoPair& pair)
{
    QStringList messages;
    for (const FileResult& error : pair.LastWriteErrors())
        messages << error.Sentence();
    return messages;
}
