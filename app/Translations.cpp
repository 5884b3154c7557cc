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
    // Qt's own texts and ours, one translator each.
    static QPointer<QTranslator> installed[2];
    for (QPointer<QTranslator>& pOld : installed) {
        if (pOld) {
            QCoreApplication::removeTranslator(pOld);
            delete pOld.data();
        }
    }
    bool bLoaded = true;
    const auto install
        = [&bLoaded](QPointer<QTranslator>& slot, const QString& strName, const QString& strDir) {
              auto* pTranslator = new QTranslator(QCoreApplication::instance());
              slot = pTranslator;
              bLoaded = pTranslator->load(strName, strDir) && QCoreApplication::installTranslator(pTranslator)
                  && bLoaded;
          };
    if (language == UiLanguage::English) {
        install(installed[0], QStringLiteral(":/translations/vizpair_en.qm"), QString());
    } else {
        install(
            installed[0], QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        // The status panes' readouts, whose source texts are not Chinese.
        install(installed[1], QStringLiteral(":/translations/vizpair_zh.qm"), QString());
    }
    return bLoaded;
}
