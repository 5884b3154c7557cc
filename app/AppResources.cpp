#include "app/AppResources.h"

#include <QtGlobal>

void InitAppResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}
