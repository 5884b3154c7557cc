#pragma once

#include <QStringList>

// The language of the interface. Simplified Chinese is the language the program is written in;
// English comes from a translation.
enum class UiLanguage { Chinese, English };

// The first of the user's languages (most wanted first, as QLocale::uiLanguages gives them) that
// the program speaks; Chinese when none is, which includes the C and POSIX locales.
UiLanguage ChooseUiLanguage(const QStringList& uiLanguages);

// Installs the translations for the language into the running application, replacing those of an
// earlier call: the program's own English, or for Chinese Qt's own (file dialogs, print dialog,
// edit-box menus) and the Chinese of the status panes' readouts. False when a translation could not
// be loaded; the interface then stays as written.
bool InstallTranslations(UiLanguage language);
