#pragma once

// How a project asks the windows that show it to refresh. The project keeps plain
// pointers to its observers and never frees them: a window attaches itself when it binds
// its project and detaches all observers when it closes.
class IQsFrmObserver
{
public:
    // Rebuild the view of the project now when this is the active project window,
    // otherwise remember that a refresh is pending. Raises nothing.
    virtual void Refresh() = 0;
    virtual bool GetRefreshPending() const = 0;

protected:
    ~IQsFrmObserver() = default;
};
