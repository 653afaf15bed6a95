# Gives an item module its own compiled copy of the flow item base, built
# with the differences of module code (QUENLO_MODULE_BUILD), and hides every
# symbol but the module's exports.
function(quenlo_add_module_base target)
  target_sources(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/shared/FlowItem.cpp
    ${CMAKE_SOURCE_DIR}/shared/FlowItemPort.cpp
    ${CMAKE_SOURCE_DIR}/shared/FlowItemConnection.cpp
    ${CMAKE_SOURCE_DIR}/shared/FlowItem_User.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/shared)
  target_compile_definitions(${target} PRIVATE QUENLO_MODULE_BUILD)
  target_link_libraries(${target} PRIVATE Qt5::Widgets)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
