// The progress bar that a large-object transfer drives.
//
// The transfer dialog implements it and passes it to ExportLargeObject or
// ImportLargeObject; the driver calls it from the transfer thread, so an
// implementation marshals each call to the UI thread. The dialog outlives the
// transfer it passed the sink to.
#pragma once

class CProgressSink {
public:
    virtual ~CProgressSink() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetStep(int step) = 0;
    // Moves the position on by the step.
    virtual void StepIt() = 0;
};
