#pragma once

// A sentence for the user in both of the program's languages, held by the engine as data: the
// Chinese source, which the view translates (QCoreApplication::translate(EngineText::kContext,
// source); the English is in the translation file too), and the English, which the converter prints
// as it is.
struct EngineText {
    static constexpr const char* kContext = "AutoAlign";
    const char* source = nullptr;
    const char* english = nullptr;
};
