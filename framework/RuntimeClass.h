#pragma once

class QObject;

// A class the framework creates by name (the document template's document, frame and view).
struct CRuntimeClass {
    const char* m_lpszClassName;
    QObject* (*m_pfnCreateObject)();

    QObject* CreateObject() const { return m_pfnCreateObject(); }
};

template <class T> const CRuntimeClass* RuntimeClassOf(const char* lpszClassName)
{
    static const CRuntimeClass runtimeClass { lpszClassName, []() -> QObject* { return new T; } };
    return &runtimeClass;
}

#define RUNTIME_CLASS(theClass) RuntimeClassOf<theClass>(#theClass)
