#pragma once

class CFile;

// What a document's Serialize reads from or writes to.
class CArchive {
public:
    enum Mode { load = 1, store = 0 };
    CArchive(CFile* pFile, Mode nMode)
        : m_pFile(pFile)
        , m_nMode(nMode)
    { }
    bool IsLoading() const { return m_nMode == load; }
    bool IsStoring() const { return m_nMode == store; }
    CFile* GetFile() const { return m_pFile; }

private:
    CFile* m_pFile;
    Mode m_nMode;
};
