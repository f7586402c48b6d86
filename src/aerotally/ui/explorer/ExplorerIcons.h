#pragma once
// The pictures of the explorer's image pairs, drawn from the program's embedded SVG icons:
// each icon holds the normal image and, for its selected state, the pair's second image.
#include <QIcon>
#include <QPixmap>

class ExplorerIcons {
public:
    // The icon of the pair that starts at image (even); an odd image gives its pair's icon.
    static QIcon Pair(int image);
    // One image of the list: the normal picture of its pair, or the selected one for odd numbers.
    static QPixmap Image(int image, int size = 16);
};
