// What the text and SQL helpers ask of a connection: its database kind and which
// object kinds carry a source text. CDbDriver implements it; CUtility reaches the
// current and the companion driver through it (CUtility::SetDriverLocators), so the
// helpers know no driver class.
//
// Threads: as the driver's own flags (any thread; the answers only change while the
// connection is being made).
#pragma once

class CDriverTraits {
public:
    virtual ~CDriverTraits() = default;

    virtual int GetDbKind() = 0;
    virtual bool ViewHasSource() = 0;
    virtual bool FunctionHasSource() = 0;
    virtual bool TriggerHasSource() = 0;
    virtual bool ProcedureHasSource() = 0;
    virtual bool IndexHasSource() = 0;
    virtual bool TypeHasSource() = 0;
};
