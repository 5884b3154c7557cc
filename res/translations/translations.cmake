# vizpair_add_translations(TARGET): the English translation, from the strings of the sources
# (vizpair_en.ts, kept by lupdate) and of the command tables in res/ (vizpair_tables_en.ts), made
# into one .qm by Qt's lrelease (Debian qt6-l10n-tools) and compiled into TARGET as
# :/translations/vizpair_en.qm. ../../scripts/update-translations.sh brings both .ts files up to date.
# The interface's few source texts that are not Chinese (the status panes' readouts) have their
# Chinese in vizpair_zh.ts, kept by hand, built into :/translations/vizpair_zh.qm.
find_program(VIZPAIR_LRELEASE NAMES lrelease lrelease-qt6
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin REQUIRED)

function(vizpair_add_translations target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
    set(ts ${PROJECT_SOURCE_DIR}/res/translations/vizpair_en.ts
        ${PROJECT_SOURCE_DIR}/res/translations/vizpair_tables_en.ts)
    set(zh_ts ${PROJECT_SOURCE_DIR}/res/translations/vizpair_zh.ts)
    add_custom_command(OUTPUT ${dir}/vizpair_en.qm
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VIZPAIR_LRELEASE} -silent ${ts} -qm ${dir}/vizpair_en.qm
        DEPENDS ${ts}
        COMMENT "Building the English translation")
    add_custom_command(OUTPUT ${dir}/vizpair_zh.qm
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VIZPAIR_LRELEASE} -silent ${zh_ts} -qm ${dir}/vizpair_zh.qm
        DEPENDS ${zh_ts}
        COMMENT "Building the Chinese status texts")
    file(WRITE ${dir}/translations.qrc
        "<RCC><qresource prefix=\"/translations\"><file>vizpair_en.qm</file><file>vizpair_zh.qm</file></qresource></RCC>\n")
    add_custom_command(OUTPUT ${dir}/qrc_translations.cpp
        COMMAND Qt6::rcc --name translations --output ${dir}/qrc_translations.cpp ${dir}/translations.qrc
        DEPENDS ${dir}/translations.qrc ${dir}/vizpair_en.qm ${dir}/vizpair_zh.qm
        WORKING_DIRECTORY ${dir})
    set_source_files_properties(${dir}/qrc_translations.cpp PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${dir}/qrc_translations.cpp)
endfunction()
