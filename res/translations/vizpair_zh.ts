<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CMyVizpairView</name>
    <message>
        <source>width:%1  height:%2  x:%3  y:%4  Scale:%5%</source>
        <translation>宽:%1  高:%2  偏移:%3,%4  缩放:%5%</translation>
    </message>
</context>
<context>
    <name>CCropTool</name>
    <message>
        <source>cx:%1;cy:%2;cw:%3;ch:%4 Scale:%5</source>
        <translation>左:%1  上:%2  宽:%3  高:%4  缩放:%5%</translation>
    </message>
    <message>
        <source>cx:%1;cy:%2;cw:0;ch:0</source>
        <translation>左:%1  上:%2  宽:0  高:0</translation>
    </message>
</context>
</TS>
