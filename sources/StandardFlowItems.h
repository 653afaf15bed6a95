#pragma once

// The six standard items as a drop creates them: the concrete
// class with its name and mode, its ports and header colour. Drop() is not
// called here.

class BasicLogger;
class FlowItem;

// A new item of `itemType` (2 to 7), owned by the caller; null for any
// other type.
FlowItem *CreateStandardFlowItem(int itemType, BasicLogger *logger);
