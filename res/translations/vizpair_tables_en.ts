<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
  <context>
    <name>resources</name>
    <message>
      <source>打开(&amp;O)...	Ctrl+O</source>
      <translation>&amp;Open...	Ctrl+O</translation>
    </message>
    <message>
      <source>打开立体图</source>
      <translation>Open a stereo picture</translation>
    </message>
    <message>
      <source>打开左右文件</source>
      <translation>Open Left and Right Pictures...</translation>
    </message>
    <message>
      <source>打开左右图</source>
      <translation>Open a left and a right picture</translation>
    </message>
    <message>
      <source>保存(&amp;S)	Ctrl+S</source>
      <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
      <source>保存vzp文件</source>
      <translation>Save as a vzp file</translation>
    </message>
    <message>
      <source>最近文件</source>
      <translation>Recent Files</translation>
    </message>
    <message>
      <source>打开该文档</source>
      <translation>Open this document</translation>
    </message>
    <message>
      <source>退出(&amp;X)</source>
      <translation>E&amp;xit</translation>
    </message>
    <message>
      <source>退出应用程序；提示保存文档
退出</source>
      <translation>Quit the application; prompts to save documents
Exit</translation>
    </message>
    <message>
      <source>交换左右视频(F7)</source>
      <translation>Swap Left and Right (F7)</translation>
    </message>
    <message>
      <source>左右交换</source>
      <translation>Swap left and right</translation>
    </message>
    <message>
      <source>右图右移</source>
      <translation>Move Right Picture Right</translation>
    </message>
    <message>
      <source>右图左移</source>
      <translation>Move Right Picture Left</translation>
    </message>
    <message>
      <source>右图下移</source>
      <translation>Move Right Picture Down</translation>
    </message>
    <message>
      <source>右图上移</source>
      <translation>Move Right Picture Up</translation>
    </message>
    <message>
      <source>逆时针旋转90度	Ctrl+Shift+R</source>
      <translation>Rotate 90° Counter-clockwise	Ctrl+Shift+R</translation>
    </message>
    <message>
      <source>逆时针旋转90度</source>
      <translation>Rotate 90° Counter-clockwise</translation>
    </message>
    <message>
      <source>顺时针旋转90度	Ctrl+R</source>
      <translation>Rotate 90° Clockwise	Ctrl+R</translation>
    </message>
    <message>
      <source>顺时针旋转90度</source>
      <translation>Rotate 90° Clockwise</translation>
    </message>
    <message>
      <source>自由裁边</source>
      <translation>Free Crop</translation>
    </message>
    <message>
      <source>裁边</source>
      <translation>Crop</translation>
    </message>
    <message>
      <source>1比1裁边</source>
      <translation>Crop 1:1</translation>
    </message>
    <message>
      <source>3比2裁边</source>
      <translation>Crop 3:2</translation>
    </message>
    <message>
      <source>4比3裁边</source>
      <translation>Crop 4:3</translation>
    </message>
    <message>
      <source>5比3裁边</source>
      <translation>Crop 5:3</translation>
    </message>
    <message>
      <source>还原</source>
      <translation>Remove Crop</translation>
    </message>
    <message>
      <source>工具栏(&amp;T)</source>
      <translation>&amp;Toolbar</translation>
    </message>
    <message>
      <source>显示或隐藏工具栏
显隐工具栏</source>
      <translation>Show or hide the toolbar
Toggle Toolbar</translation>
    </message>
    <message>
      <source>状态栏(&amp;S)</source>
      <translation>&amp;Status Bar</translation>
    </message>
    <message>
      <source>显示或隐藏状态栏
显隐状态栏</source>
      <translation>Show or hide the status bar
Toggle Status Bar</translation>
    </message>
    <message>
      <source>窗口大小	Ctrl+0</source>
      <translation>Fit to Window	Ctrl+0</translation>
    </message>
    <message>
      <source>窗口大小</source>
      <translation>Fit to Window</translation>
    </message>
    <message>
      <source>原始大小	Ctrl+1</source>
      <translation>Actual Size	Ctrl+1</translation>
    </message>
    <message>
      <source>原始大小</source>
      <translation>Actual Size</translation>
    </message>
    <message>
      <source>放大图象</source>
      <translation>Zoom In</translation>
    </message>
    <message>
      <source>缩小图象</source>
      <translation>Zoom Out</translation>
    </message>
    <message>
      <source>红蓝图	F9</source>
      <translation>Red-Cyan Anaglyph	F9</translation>
    </message>
    <message>
      <source>查看红蓝图</source>
      <translation>View as red-cyan anaglyph</translation>
    </message>
    <message>
      <source>左右图	F8</source>
      <translation>Side by Side	F8</translation>
    </message>
    <message>
      <source>查看左右图</source>
      <translation>View side by side</translation>
    </message>
    <message>
      <source>关于 Vizpair(&amp;A)...</source>
      <translation>&amp;About Vizpair...</translation>
    </message>
    <message>
      <source>显示程序信息，版本号和版权
关于</source>
      <translation>Display program information, version number and copyright
About</translation>
    </message>
    <message>
      <source>建立新文档
新建</source>
      <translation>Create a new document
New</translation>
    </message>
    <message>
      <source>打印活动文档
打印</source>
      <translation>Print the active document
Print</translation>
    </message>
    <message>
      <source>撤消	Ctrl+Z</source>
      <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
      <source>撤消最后一步操作
撤消</source>
      <translation>Undo the last action
Undo</translation>
    </message>
    <message>
      <source>重做	Ctrl+Y</source>
      <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
      <source>重做</source>
      <translation>Redo</translation>
    </message>
    <message>
      <source>剪切被选对象并将其置于剪贴板上
剪切</source>
      <translation>Cut the selection and put it on the Clipboard
Cut</translation>
    </message>
    <message>
      <source>复制	Ctrl+C</source>
      <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
      <source>复制被选对象并将其置于剪贴板上
复制</source>
      <translation>Copy the selection and put it on the Clipboard
Copy</translation>
    </message>
    <message>
      <source>粘贴	Ctrl+V</source>
      <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
      <source>插入剪贴板内容
粘贴</source>
      <translation>Insert Clipboard contents
Paste</translation>
    </message>
    <message>
      <source>切换到下一个窗格
下一窗格</source>
      <translation>Switch to the next window pane
Next Pane</translation>
    </message>
    <message>
      <source>切换回前一个窗格
前一窗格</source>
      <translation>Switch back to the previous window pane
Previous Pane</translation>
    </message>
    <message>
      <source>上一张图	PgUp</source>
      <translation>Previous Picture	PgUp</translation>
    </message>
    <message>
      <source>上一张图</source>
      <translation>Previous picture</translation>
    </message>
    <message>
      <source>下一张图	PgDown</source>
      <translation>Next Picture	PgDown</translation>
    </message>
    <message>
      <source>下一张图</source>
      <translation>Next picture</translation>
    </message>
    <message>
      <source>导出(&amp;E)...	Ctrl+E</source>
      <translation>&amp;Export...	Ctrl+E</translation>
    </message>
    <message>
      <source>导出为MPO、JPS或查看用的图片
导出</source>
      <translation>Export as MPO, JPS or a picture for viewing
Export</translation>
    </message>
    <message>
      <source>自动对齐</source>
      <translation>Align Automatically</translation>
    </message>
    <message>
      <source>自动对齐左右图：旋转、缩放、上下移动右图，设定立体窗口并裁边
自动对齐</source>
      <translation>Align the pictures: turn, scale and move the right picture up or down, set the stereo window and crop
Align automatically</translation>
    </message>
    <message>
      <source>右图顺时针旋转0.1度	]</source>
      <translation>Turn Right Picture 0.1° Clockwise	]</translation>
    </message>
    <message>
      <source>右图顺时针旋转0.1度</source>
      <translation>Turn the right picture 0.1° clockwise</translation>
    </message>
    <message>
      <source>右图逆时针旋转0.1度	[</source>
      <translation>Turn Right Picture 0.1° Counter-clockwise	[</translation>
    </message>
    <message>
      <source>右图逆时针旋转0.1度</source>
      <translation>Turn the right picture 0.1° counter-clockwise</translation>
    </message>
    <message>
      <source>右图放大0.1%	=</source>
      <translation>Enlarge Right Picture 0.1%	=</translation>
    </message>
    <message>
      <source>右图放大0.1%</source>
      <translation>Enlarge the right picture by 0.1%</translation>
    </message>
    <message>
      <source>右图缩小0.1%	-</source>
      <translation>Reduce Right Picture 0.1%	-</translation>
    </message>
    <message>
      <source>右图缩小0.1%</source>
      <translation>Reduce the right picture by 0.1%</translation>
    </message>
    <message>
      <source>Dubois 红蓝图	F11</source>
      <translation>Dubois Anaglyph	F11</translation>
    </message>
    <message>
      <source>查看 Dubois 红蓝图</source>
      <translation>View the Dubois anaglyph</translation>
    </message>
    <message>
      <source>灰度红蓝图	F12</source>
      <translation>Grey Anaglyph	F12</translation>
    </message>
    <message>
      <source>查看灰度红蓝图</source>
      <translation>View the grey anaglyph</translation>
    </message>
    <message>
      <source>设置立体窗口</source>
      <translation>Set Stereo Window</translation>
    </message>
    <message>
      <source>由整幅图的深度设定立体窗口，只改变左右偏移
设置立体窗口</source>
      <translation>Set the stereo window from the depth of the whole picture; only the offset changes
Set Stereo Window</translation>
    </message>
    <message>
      <source>立体窗口工具</source>
      <translation>Window Tool</translation>
    </message>
    <message>
      <source>点击图中一点，使该点位于立体窗口上
立体窗口工具</source>
      <translation>Click a point of the picture to put it at the stereo window
Window Tool</translation>
    </message>
    <message>
      <source>匹配颜色</source>
      <translation>Match Colours</translation>
    </message>
    <message>
      <source>使右图的色调与左图一致
匹配颜色</source>
      <translation>Match the right eye's tones to the left eye's
Match Colours</translation>
    </message>
    <message>
      <source>自动浮动窗口</source>
      <translation>Automatic Floating Window</translation>
    </message>
    <message>
      <source>在左图左边和右图右边加黑边，刚好遮住被边框切断的前景
自动浮动窗口</source>
      <translation>Black masks on the outer edges, just wide enough for what the frame cuts in front of the window
Automatic Floating Window</translation>
    </message>
    <message>
      <source>浮动窗口...</source>
      <translation>Floating Window...</translation>
    </message>
    <message>
      <source>手动设定浮动窗口的黑边宽度
浮动窗口</source>
      <translation>Set the floating window's masks by hand
Floating Window</translation>
    </message>
    <message>
      <source>立体窗口位置...</source>
      <translation>Stereo Window Position...</translation>
    </message>
    <message>
      <source>设定最近点位于立体窗口上或其后多少‰
立体窗口位置</source>
      <translation>Where the nearest point lies: at the stereo window or some ‰ behind it
Stereo Window Position</translation>
    </message>
    <message>
      <source>深度</source>
      <translation>Depth</translation>
    </message>
    <message>
      <source>显示或隐藏深度面板：近点、远点、景深、舒适度、窗口违例、行误差
深度</source>
      <translation>Show or hide the depth panel: near, far, span, comfort, window violations, rows' error
Depth</translation>
    </message>
    <message>
      <source>深度着色	Ctrl+D</source>
      <translation>Depth Overlay	Ctrl+D</translation>
    </message>
    <message>
      <source>以暖色标出立体窗口前的部分，以冷色标出超出舒适远限的部分
深度着色</source>
      <translation>Tint warm what lies in front of the window, cool what lies beyond the comfortable far limit
Depth Overlay</translation>
    </message>
    <message>
      <source>深度图立体感...</source>
      <translation>Depth Picture Strength...</translation>
    </message>
    <message>
      <source>由深度绘制右图时，最近点移动多少‰
深度图立体感</source>
      <translation>How far the nearest point moves, in ‰, in a right eye drawn from depth
Depth Picture Strength</translation>
    </message>
    <message>
      <source>文件(&amp;F)</source>
      <translation>&amp;File</translation>
    </message>
    <message>
      <source>编辑(&amp;E)</source>
      <translation>&amp;Edit</translation>
    </message>
    <message>
      <source>查看(&amp;V)</source>
      <translation>&amp;View</translation>
    </message>
    <message>
      <source>帮助(&amp;H)</source>
      <translation>&amp;Help</translation>
    </message>
    <message>
      <source>就绪</source>
      <translation>Ready</translation>
    </message>
    <message>
      <source>建立空文档失败。</source>
      <translation>Failed to create empty document.</translation>
    </message>
    <message>
      <source>关于 Vizpair</source>
      <translation>About Vizpair</translation>
    </message>
    <message>
      <source>Vizpair 1.0 Build 101111 版</source>
      <translation>Vizpair Version 1.0 Build 101111</translation>
    </message>
    <message>
      <source>版权所有 (C) 2010 Vizpair 开发者</source>
      <translation>Copyright (C) 2010 the Vizpair developers</translation>
    </message>
    <message>
      <source>确定</source>
      <translation>OK</translation>
    </message>
      <message>
      <source>摆动	W</source>
      <translation>Wiggle	W</translation>
    </message>
    <message>
      <source>两眼轮流显示，看上下是否对齐、立体窗口是否合适
摆动</source>
      <translation>Show the eyes in turn, to see whether the rows and the stereo window are right
Wiggle</translation>
    </message>
    <message>
      <source>全屏	F</source>
      <translation>Full Screen	F</translation>
    </message>
    <message>
      <source>全屏显示当前的显示方式，按 Esc 退出
全屏</source>
      <translation>Show the current display mode over the whole screen; Esc leaves it
Full screen</translation>
    </message>
    <message>
      <source>全屏隔行</source>
      <translation>Full Screen, Interleaved Rows</translation>
    </message>
    <message>
      <source>全屏隔行显示，供偏光3D显示器：偶数行左眼，按 Esc 退出</source>
      <translation>Full screen in interleaved rows for passive 3D monitors: even rows left; Esc leaves it</translation>
    </message>
    <message>
      <source>全屏隔列</source>
      <translation>Full Screen, Interleaved Columns</translation>
    </message>
    <message>
      <source>全屏隔列显示：偶数列左眼，按 Esc 退出</source>
      <translation>Full screen in interleaved columns: even columns left; Esc leaves it</translation>
    </message>
    <message>
      <source>全屏棋盘格</source>
      <translation>Full Screen, Checkerboard</translation>
    </message>
    <message>
      <source>全屏棋盘格显示：左上角为左眼，按 Esc 退出</source>
      <translation>Full screen as a checkerboard: the top-left pixel left; Esc leaves it</translation>
    </message>
    <message>
      <source>批量处理...</source>
      <translation>Batch Process...</translation>
    </message>
    <message>
      <source>用同一组选项转换多个立体图，写入一个文件夹
批量处理</source>
      <translation>Convert many stereo pictures with one set of options into one folder
Batch Process</translation>
    </message>
    <message>
      <source>打开文件夹...	Ctrl+Shift+O</source>
      <translation>Open Folder...	Ctrl+Shift+O</translation>
    </message>
    <message>
      <source>把文件夹中的立体图和左右图排成桌面
打开文件夹</source>
      <translation>Show the stereo pictures and pairs of a folder as a desk
Open folder</translation>
    </message>
    <message>
      <source>返回桌面	Esc</source>
      <translation>Back to Desk	Esc</translation>
    </message>
    <message>
      <source>回到打开本图的桌面，位置和选择不变
返回桌面</source>
      <translation>Return to the desk this picture was opened from, as it was left
Back to desk</translation>
    </message>
    <message>
      <source>配对</source>
      <translation>Pair</translation>
    </message>
    <message>
      <source>把桌面上选中的两张图配成左右图
配对</source>
      <translation>Make the two pictures selected on the desk a left and a right picture
Pair</translation>
    </message>
    <message>
      <source>取消配对</source>
      <translation>Unpair</translation>
    </message>
    <message>
      <source>把桌面上选中的左右图拆成两张单图
取消配对</source>
      <translation>Split the pair selected on the desk into two single pictures
Unpair</translation>
    </message>
    <message>
      <source>打开</source>
      <translation>Open</translation>
    </message>
    <message>
      <source>在编辑器中打开桌面上的当前项
打开</source>
      <translation>Open the desk's current item in the editor
Open</translation>
    </message>
</context>
</TS>
