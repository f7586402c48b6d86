#pragma once
// What a record's deletion may tell the explorer tree (which node to select next). The explorer
// of the user interface implements it; the layers below only pass it along.
class ExplorerLink {
public:
    virtual ~ExplorerLink() = default;
    // The event the explorer works on after the current one was deleted (0: none).
    virtual void SetCurrentEvent(int /*eventKey*/) {}
};
