#pragma once

// What a panel's own close control asks of the container that shows the panel: to close it.
// The RZ pop-up panel answers it for the pop-up view KXPopBaseView.

class ContainerDelegate {
public:
    virtual ~ContainerDelegate() = default;
    virtual void onCloseClicked() = 0;
};
