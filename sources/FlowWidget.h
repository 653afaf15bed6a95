#pragma once

// The flow canvas in the main window's central tab. It owns the
// flow scene and the scene's event filter, and creates a flow item where a
// palette entry is dropped (drag record: FlowItemDragRecord.h).

#include "UserModule.h"

#include <QGraphicsView>

class FlowItem;
class FlowScene;
class FlowSceneEventFilter;
class Logger;

class FlowWidget : public QGraphicsView {
    Q_OBJECT
public:
    // `modules` is the main window's module list, read at every drop of a
    // user tile; not owned, may be null (then no user item can be dropped).
    FlowWidget(QWidget *parent, Logger *logger, UserModuleList *modules);
    // Tears down the canvas while the filter is off the scene, so deleting
    // the items is not filtered; then deletes the scene and the filter.
    ~FlowWidget() override;

    Logger *logger;                   // not owned
    UserModuleList *modules;          // not owned
    FlowScene *scene;                 // owned
    FlowSceneEventFilter *sceneFilter; // owned

    // Grows the scene rectangle to hold every item with a margin, so that
    // each can be scrolled to; it never shrinks.
    void GrowSceneRect();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The item a user tile with `userItemId` gives, or null (reported when
    // the id is out of range).
    FlowItem *CreateUserItem(int userItemId);
    // Accepts with the move action for a drag from this view itself,
    // otherwise with the proposed action.
    void AcceptDrag(QDropEvent *event);
};
