/*
 * Composes the picture for an image number from named SVG layers and paints it into a pixmap. The
 * lowest bit of the number picks the normal or selected picture and the rest names the pair, which
 * NormalPicture maps to layers by fixed offsets for the result variants and by a switch for the
 * others. The folder pair comes from the application's style instead. Pair gathers both pictures
 * at two sizes into one icon and caches it, so later calls for that pair draw nothing.
 */
#include "aerotally/ui/explorer/ExplorerIcons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>
#include <vector>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "resources/Resources.h"

namespace {

// One SVG in a stack; icon is the middle of the resource name, so "wing" is looked up as
// icon-wing.svg.
struct Layer {
    const char* icon;
    double opacity = 1.0;
};
using Picture = std::vector<Layer>;

// The seven result pictures that come plain, over a landscape, faded and crossed out.
const char* const kResultIcons[] = {"bomb", "wing", "wing", "flag", "flag-red", "flag", "flag"};

// The index must be 0 to 6, as the default case reads kResultIcons without a check.
Picture ResultPicture(int index)
{
    // Pale wing, and the flags crossed out in black or red.
    switch (index) {
    case 2: return {{"wing", 0.45}};
    case 3: return {{"flag"}, {"cross-out-black"}};
    case 5: return {{"flag"}, {"cross-out-red"}};
    default: return {{kResultIcons[index]}};
    }
}

// Order matters: Draw paints the first layer lowest, so before ends up behind the picture and
// after on top of it.
Picture With(Picture picture, std::initializer_list<Layer> before, std::initializer_list<Layer> after)
{
    Picture result(before);
    result.insert(result.end(), picture.begin(), picture.end());
    result.insert(result.end(), after);
    return result;
}

// Scales the opacity rather than setting it, so layers keep their relative strength: the pale wing
// goes from 0.45 to 0.18.
Picture Faded(Picture picture)
{
    for (Layer& layer : picture)
        layer.opacity *= 0.4;
    return picture;
}

// The picture of each pair (by its first image); selected is the same unless given.
Picture NormalPicture(int pair)
{
    namespace img = explorer::image;
    static const int kResultPairs[] = {img::Bomb,    img::Wing,           img::PaleWing, img::FlagCrossedBlack,
                                       img::FlagRed, img::FlagCrossedRed, img::Flag};
    for (int i = 0; i < 7; ++i) {
        if (pair == kResultPairs[i])
            return ResultPicture(i);
        // The three variant ranges step by 2 in the order of kResultPairs and must match the image
        // tables in ExplorerModel.cpp. Pair 82 is 78 + 2 * 2, so i = 2 gives the pale wing over
        // the landscape.
        if (pair == 78 + 2 * i)
            return With(ResultPicture(i), {{"landscape"}}, {});
        if (pair == 102 + 2 * i)
            return Faded(ResultPicture(i));
        if (pair == 116 + 2 * i)
            return With(ResultPicture(i), {}, {{"small-cross"}});
    }
    switch (pair) {
    case img::Trophy: return {{"trophy"}};
    case img::Pictures: return {{"pictures"}};
    case img::Signpost: return {{"signpost"}};
    case img::Face: return {{"face"}};
    case img::Stopwatch: return {{"stopwatch"}};
    case img::InstrumentIn: return {{"instrument-black"}, {"arrow-in"}};
    case img::InstrumentOut: return {{"instrument-black"}, {"arrow-out"}};
    case img::Film: return {{"film"}};
    case img::InstrumentBlack: return {{"instrument-black"}};
    case img::InstrumentBlue: return {{"instrument-blue"}};
    case img::InstrumentScreen: return {{"instrument-screen"}};
    case img::Factory: return {{"factory"}};
    case img::Magnifier: return {{"magnifier"}};
    case img::Cable: return {{"cable"}};
    case img::Notepad: return {{"notepad"}};
    case img::Calculator: return {{"calculator"}};
    case img::Tools: return {{"tools"}};
    case img::Warning: return {{"warning"}};
    case img::Recorder: return {{"recorder"}};
    case img::NoEntry: return {{"no-entry"}};
    case img::Mast: return {{"mast"}};
    case img::Globe: return {{"globe"}};
    case img::ClosedFolder: return {{"folder-closed"}};
    case img::DocumentTick: return {{"document-tick"}};
    case img::Sum: return {{"sum"}};
    case img::RedCross: return {{"cross-red"}};
    case img::Phone: return {{"phone"}};
    case img::Medical: return {{"medical"}};
    case img::Reserve: return {{"reserve"}};
    case img::WarningQuestion: return {{"warning-question"}};
    case img::NoEntryLandscape: return {{"landscape"}, {"no-entry"}};
    case img::ReserveLandscape: return {{"landscape"}, {"reserve"}};
    case img::BlueCross: return {{"cross-blue"}};
    case img::WarningWing: return {{"warning-wing"}};
    case img::FaceWarning: return {{"face-warning"}};
    case img::WarningMark: return {{"warning-mark"}};
    case img::Gear: return {{"gear"}};
    case img::BlueWindow: return {{"window-blue"}};
    // A number without a picture gives no layers, which Draw turns into a fully transparent
    // pixmap.
    default: return {};
    }
}

// Film is the only pair here whose selected picture differs; Image deals with the folder pair
// before it gets this far.
Picture SelectedPicture(int pair)
{
    if (pair == explorer::image::Film)
        return {{"film-play"}};
    return NormalPicture(pair);
}

QPixmap Draw(const Picture& picture, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (const Layer& layer : picture) {
        const auto bytes = resources::Find(std::string("icon-") + layer.icon + ".svg");
        // A layer whose resource is not found is left out, and the others are still drawn.
        if (!bytes)
            continue;
        QSvgRenderer renderer(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
        // Set again for each layer, as the painter keeps the opacity of the one before.
        painter.setOpacity(layer.opacity);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    return pixmap;
}

}  // namespace

QPixmap ExplorerIcons::Image(int image, int size)
{
    // Clearing the lowest bit gives the pair: image 79 becomes pair 78 with selected true.
    const int pair = image & ~1;
    const bool selected = (image & 1) != 0;
    if (pair == explorer::image::Folder) {
        // The standard folder pictures: closed, and open while selected.
        const QIcon folder =
            QApplication::style()->standardIcon(selected ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
        return folder.pixmap(size, size);
    }
    return Draw(selected ? SelectedPicture(pair) : NormalPicture(pair), size);
}

QIcon ExplorerIcons::Pair(int image)
{
    static QHash<int, QIcon> cache;
    const int pair = image & ~1;
    if (const auto it = cache.constFind(pair); it != cache.constEnd())
        return *it;
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(Image(pair, size), QIcon::Normal);
        icon.addPixmap(Image(pair + 1, size), QIcon::Selected);
    }
    cache.insert(pair, icon);
    return icon;
}
