#pragma once
// What a record's deletion may tell the explorer tree (which node to select next). The explorer
// of the user interface implements it; the layers below only pass it along.
class ExplorerLink {
public:
    virtual ~ExplorerLink() = default;
};
