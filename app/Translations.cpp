#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

UiLanguage ChooseUiLanguage(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Chinese)
            return UiLanguage::Chinese;
        if (language == QLocale::English)
            return UiLanguage::English;
    }
    return UiLanguage::Chinese;
}

bool InstallTranslations(UiLanguage language)
{
    Q_INIT_RESOURCE(translations);
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    auto* pTranslator = new QTranslator(QCoreApplication::instance());
    installed = pTranslator;
    bool bLoaded;
    if (language == UiLanguage::English)
        bLoaded = pTranslator->load(QStringLiteral(":/translations/vizpair_en.qm"));
    else
        bLoaded = pTranslator->load(
            QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return bLoaded && QCoreApplication::installTranslator(pTranslator);
}
